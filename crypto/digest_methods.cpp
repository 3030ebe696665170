#include "crypto/digest_methods.h"

#include <map>
#include <mutex>
#include <string>

namespace ke::crypto {

namespace {

// Created empty at load and filled once before the first lookup; read-only afterwards, so
// lookups need no lock.
std::map<std::string, DigestMethod, std::less<>>& DigestMethodMap() {
    static std::map<std::string, DigestMethod, std::less<>> map;
    return map;
}

std::once_flag g_filled;

}  // namespace

void InitDigestMethodMap() {
    std::call_once(g_filled, [] {
        auto& map = DigestMethodMap();
        map.emplace("Sha1", DigestMethod::Sha1);
        map.emplace("Sha256", DigestMethod::Sha256);
        map.emplace("Crc32", DigestMethod::Crc32);
    });
}

DigestMethod DigestMethodFromName(std::string_view name) {
    InitDigestMethodMap();
    const auto& map = DigestMethodMap();
    auto it = map.find(name);
    return it != map.end() ? it->second : DigestMethod::Sha1;
}

}  // namespace ke::crypto
