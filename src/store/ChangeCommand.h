#pragma once

#include <QByteArray>
#include <QString>

// How a change to the records came about, as their history names it: the
// command that wrote it. A scope names the command for the writes its thread
// makes while it lives; writes outside any scope are 其他. Scopes nest, the
// inner one naming the writes within it.
namespace ChangeCommand {

inline constexpr char save[] = "保存";
inline constexpr char import[] = "导入";
inline constexpr char undoImport[] = "撤销导入";
inline constexpr char remove[] = "删除";
inline constexpr char daySheet[] = "今日面试";
inline constexpr char moveIn[] = "迁入";
inline constexpr char restore[] = "恢复";
inline constexpr char clean[] = "清理";
// A person's records, their history's values and bin entries taken out on request.
inline constexpr char erasePerson[] = "删除个人信息";
inline constexpr char other[] = "其他";

class Scope {
public:
    explicit Scope(const char* command);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const char* m_outer;
};

// The command of the calling thread's innermost scope, UTF-8; other outside any.
const char* current();

}  // namespace ChangeCommand
