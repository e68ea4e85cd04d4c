#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

// Hands items from one thread to another, holding at most a few: the giver
// waits while it is full, so a fast giver never piles up more than capacity
// items in memory. The giver ends with finish(); the taker may close() it early,
// after which nothing more is held and a waiting giver returns.
template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(size_t capacity) : m_capacity(capacity) {}
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // False when the taker has closed the queue: the item is dropped.
    bool put(T item)
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_closed || m_items.size() < m_capacity; });
        if (m_closed)
            return false;
        m_items.push_back(std::move(item));
        m_changed.notify_all();
        return true;
    }

    // The next item; nothing once the giver has finished and every item was
    // taken, or once the queue is closed.
    std::optional<T> take()
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_closed || m_finished || !m_items.empty(); });
        if (m_closed || m_items.empty())
            return std::nullopt;
        T item = std::move(m_items.front());
        m_items.pop_front();
        m_changed.notify_all();
        return item;
    }

    // The giver: no more items.
    void finish()
    {
        std::lock_guard lock(m_lock);
        m_finished = true;
        m_changed.notify_all();
    }

    // Either side: no more items are handed over; those held are dropped.
    void close()
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
        m_items.clear();
        m_changed.notify_all();
    }

private:
    const size_t m_capacity;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<T> m_items;
    bool m_finished = false;
    bool m_closed = false;
};
