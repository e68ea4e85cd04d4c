#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// What the user types into quick find, matched against a name: a run of the
// name's characters matches when each character is typed as itself or as the
// start of one of its readings, so 张三 answers "张三", "zhangsan", "zhang san",
// "zs", "zhang s" and "张s", and 单 answers "dan" as well as "shan".
class NameQuery
{
public:
    explicit NameQuery(QStringView typed);

    bool isEmpty() const { return m_query.empty(); }
    bool matches(QStringView text) const;

    // A cheap necessary condition: the letters (and a few hashed other
    // characters) that a text offers through itself and its readings. A text
    // whose clues miss one of the query's cannot match.
    static quint32 cluesOf(QStringView text);
    quint32 clues() const { return m_clues; }

private:
    std::vector<char32_t> m_query;
    quint32 m_clues = 0;
};
