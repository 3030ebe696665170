#include "crypto/file_digest.h"

#include "crypto/crc32.h"
#include "crypto/crc_text.h"
#include "crypto/sha1.h"
#include "crypto/sha256.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_io.h"
#include "platform/win32/strings.h"

namespace ke::crypto {

namespace {

// Streams the file through `absorb`; false when it cannot be opened or a read fails.
enum class StreamResult { kDone, kCannotOpen, kReadFailed };

// Where a check reads from: a path to open, or a file opened already.
using Source = std::optional<win32::FileReader>;

Source FromPath(std::wstring_view path) {
    return win32::FileReader::Open(path);
}

template <class Absorb>
StreamResult StreamFile(Source reader, Absorb absorb) {
    if (!reader) {
        return StreamResult::kCannotOpen;
    }
    while (auto block = reader->Next()) {
        absorb(block->data(), block->size());
    }
    return reader->failed() ? StreamResult::kReadFailed : StreamResult::kDone;
}

// Expected texts reach here as wide text; they compare as the narrow (ANSI) form.
int CompareHexText(const std::string& computed, std::wstring_view expected) {
    const std::string narrow = win32::WideToUtf8(expected);
    // Nothing is trimmed from the expected text, so a leading space or "0x" makes a mismatch here,
    // though ParseCrcText skips both.
    return win32::_stricmp(computed.c_str(), narrow.c_str()) == 0 ? kDigestMatch : kDigestMismatch;
}

// The SHA checks: the file streamed through a fresh context, then the text that `finalText`
// makes of the finished context compared; a file that cannot be read does not match.
template <class Context, class FinalText>
int CheckStreamedDigest(Source source, std::wstring_view expected, void (*init)(Context*),
                        void (*update)(Context*, const void*, std::size_t), FinalText finalText) {
    Context ctx;
    init(&ctx);
    if (StreamFile(std::move(source), [&](const std::uint8_t* p, std::size_t n) {
            update(&ctx, p, n);
        }) != StreamResult::kDone) {
        return kDigestMismatch;
    }
    return CompareHexText(finalText(ctx), expected);
}

int Sha1Check(Source source, std::wstring_view expected) {
    return CheckStreamedDigest(std::move(source), expected, Sha1Init, Sha1Update,
                               [](Sha1Context& ctx) {
                                   std::uint8_t digest[kSha1DigestSize];
                                   Sha1Final(&ctx, digest);
                                   return Sha1HexText(digest);
                               });
}

int Sha256Check(Source source, std::wstring_view expected) {
    return CheckStreamedDigest(std::move(source), expected, Sha256Init, Sha256Update,
                               [](Sha256Context& ctx) {
                                   std::uint32_t words[8];
                                   Sha256Final(&ctx, words);
                                   return Sha256WordsHexText(words);
                               });
}

int Crc32Check(Source source, std::wstring_view expected) {
    std::uint32_t crc = 0;
    if (StreamFile(std::move(source), [&crc](const std::uint8_t* p, std::size_t n) {
            crc = Crc32Update(crc, p, n);
        }) != StreamResult::kDone) {
        return kDigestMismatch;
    }
    return crc == ParseCrcText(win32::WideToUtf8(expected)) ? kDigestMatch : kDigestMismatch;
}

int CheckSource(DigestMethod method, Source source, std::wstring_view expected) {
    switch (method) {
        case DigestMethod::Sha1:
            return Sha1Check(std::move(source), expected);
        case DigestMethod::Sha256:
            return Sha256Check(std::move(source), expected);
        case DigestMethod::Crc32:
            return Crc32Check(std::move(source), expected);
    }
    return kDigestMismatch;
}

}  // namespace

Crc32FileResult Crc32OfFile(std::wstring_view path) {
    Crc32FileResult result;
    std::uint32_t crc = 0;
    switch (StreamFile(FromPath(path), [&crc](const std::uint8_t* p, std::size_t n) {
        crc = Crc32Update(crc, p, n);
    })) {
        case StreamResult::kDone:
            result.ok = true;
            result.crc = crc;
            break;
        case StreamResult::kCannotOpen:
            result.error =
                "opening file '" + win32::WideToUtf8(path) + "' for CRC-32 calculation failed";
            break;
        case StreamResult::kReadFailed:
            result.error =
                "reading file '" + win32::WideToUtf8(path) + "' for CRC-32 calculation failed";
            break;
    }
    return result;
}

int ReadWholeFile(std::wstring_view path, std::vector<std::uint8_t>& buffer, std::uint64_t& size) {
    std::vector<std::uint8_t> content;
    try {
        if (auto known = win32::GetFileSize64(path); known && *known <= content.max_size()) {
            content.reserve(static_cast<std::size_t>(*known));
        }
        switch (StreamFile(FromPath(path), [&content](const std::uint8_t* p, std::size_t n) {
            content.insert(content.end(), p, p + n);
        })) {
            case StreamResult::kCannotOpen:
                return -1;
            case StreamResult::kReadFailed:
                return 0;
            case StreamResult::kDone:
                break;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    size = content.size();
    buffer = std::move(content);
    return 1;
}

int CheckDigestSha1(std::wstring_view path, std::wstring_view expected) {
    return Sha1Check(FromPath(path), expected);
}

int CheckDigestSha256(std::wstring_view path, std::wstring_view expected) {
    return Sha256Check(FromPath(path), expected);
}

int CheckDigestCrc32(std::wstring_view path, std::wstring_view expected) {
    return Crc32Check(FromPath(path), expected);
}

int CheckFileDigest(DigestMethod method, std::wstring_view path, std::wstring_view expected) {
    // A number outside the methods never opens the file.
    if (method != DigestMethod::Sha1 && method != DigestMethod::Sha256 &&
        method != DigestMethod::Crc32) {
        return kDigestMismatch;
    }
    return CheckSource(method, FromPath(path), expected);
}

int CheckFileDigest(DigestMethod method, win32::ConfinedFile file, std::wstring_view expected) {
    return CheckSource(method, win32::FileReader::FromDescriptor(file.release()), expected);
}

}  // namespace ke::crypto
