#pragma once

// Splits a fuzzer's bytes into the pieces a harness needs.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

namespace fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_rest(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return m_rest.empty(); }
    std::uint8_t byte()
    {
        if (m_rest.empty())
            return 0;
        const auto b = static_cast<std::uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return b;
    }
    // Bytes up to the next separator byte 0x1F (or the end).
    std::string field()
    {
        const std::size_t end = m_rest.find('\x1f');
        std::string f(m_rest.substr(0, end));
        m_rest.remove_prefix(end == std::string_view::npos ? m_rest.size() : end + 1);
        return f;
    }
    QString text() { return QString::fromUtf8(field()); }
    std::string_view rest() const { return m_rest; }

private:
    std::string_view m_rest;
};

// A broken promise: libFuzzer keeps the input that led here.
[[noreturn]] inline void fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "property failed: %s\n%s\n", what, detail.c_str());
    std::abort();
}

inline void check(bool ok, const char* what, const std::string& detail = {})
{
    if (!ok)
        fail(what, detail);
}

} // namespace fuzz
