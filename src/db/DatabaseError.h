#pragma once

#include <stdexcept>
#include <string>

namespace db {

// A failure reported by the server or the access layer. what() is the server's full text
// (primary message and the lines after it), UTF-8, exactly as the error dialog must receive it.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& fullText, std::string sqlState = {})
        : std::runtime_error(fullText), m_sqlState(std::move(sqlState)) {}
    // Five-character SQLSTATE, empty when the failure did not come from the server.
    const std::string& sqlState() const noexcept { return m_sqlState; }

private:
    std::string m_sqlState;
};

} // namespace db
