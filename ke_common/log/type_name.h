// The type name of a class as the log shows it: "class " and the class name (for example
// "class CFramework"), derived at compile time from the type itself, so it does not depend on
// the compiler's own RTTI names.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace ke {
namespace detail {

template <class T>
constexpr std::string_view RawFunctionName() {
    return __PRETTY_FUNCTION__;  // "... [with T = CFramework; ...]" (GCC) or "[T = CFramework]"
}

// The name after its last "::" outside template arguments and brackets, so that a class in a
// namespace shows as the class alone ("ke::ns::X<ke::Y>" gives "X<ke::Y>"; an anonymous
// namespace, "{anonymous}::X" or "(anonymous namespace)::X", gives "X").
constexpr std::string_view WithoutQualifiers(std::string_view name) {
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(' || c == '{' || c == '[')
            ++depth;
        else if (c == '>' || c == ')' || c == '}' || c == ']')
            --depth;
        else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':')
            start = i + 2;
    }
    return name.substr(start);
}

template <class T>
constexpr std::string_view BareTypeName() {
    constexpr std::string_view raw = RawFunctionName<T>();
    constexpr std::string_view key = "T = ";
    constexpr std::size_t start = raw.find(key) + key.size();
    constexpr std::size_t end = raw.find_first_of(";]", start);
    std::string_view name = raw.substr(start, end - start);
    // An elaborated name ("class X", "struct X") keeps only the name.
    for (std::string_view tag : {std::string_view("class "), std::string_view("struct ")})
        if (name.starts_with(tag))
            name.remove_prefix(tag.size());
    return WithoutQualifiers(name);
}

template <class T>
struct TypeNameStorage {
    static constexpr std::string_view bare = BareTypeName<T>();
    static constexpr std::string_view prefix = "class ";
    static constexpr auto text = [] {
        std::array<char, prefix.size() + bare.size() + 1> out{};
        std::size_t i = 0;
        for (char c : prefix)
            out[i++] = c;
        for (char c : bare)
            out[i++] = c;
        out[i] = '\0';
        return out;
    }();
};

}  // namespace detail

// "class X" for the class X, whatever namespace it lives in; zero-terminated, with static
// storage.
template <class T>
constexpr const char* KeTypeName() {
    return detail::TypeNameStorage<T>::text.data();
}

}  // namespace ke
