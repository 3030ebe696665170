// Delivery markup files: any bytes as the one *.velm of a package folder are searched, and the
// entries found are walked with their files, type searches and digest checks. No check ever
// opens a file outside the package folder, whatever names the markup lists: a bait file beside
// the folder is watched, and any open of it (or of anything else there) is a fault.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "feature_omrikdeliverymarkuplanguage/velm_access.h"
#include "fuzz/framework_setting.h"
#include "fuzz/input_file.h"
#include "platform/atl/com_bstr.h"

namespace {

constexpr int kMaxDepth = 6;
constexpr const char kPackageFolder[] = "pkg";

// The two folders around the package folder, each with a bait file ("abc", the content that
// the seeds' digests name), and what opens there. Only the folder on the way down may open, and
// the settings file, which the system reads when it likes.
class Surroundings {
public:
    explicit Surroundings(const std::filesystem::path& outer) {
        const std::filesystem::path package = outer / kPackageFolder;
        std::filesystem::create_directories(package / "sub");
        std::ofstream(outer / "outside.txt", std::ios::binary) << "abc";
        std::ofstream(outer.parent_path() / "outside.txt", std::ios::binary) << "abc";
        std::ofstream(package / "abc.txt", std::ios::binary) << "abc";
        std::ofstream(package / "sub" / "abc.txt", std::ios::binary) << "abc";
        watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        outerWatch_ = ::inotify_add_watch(watch_, outer.c_str(), IN_OPEN);
        if (watch_ < 0 || outerWatch_ < 0 ||
            ::inotify_add_watch(watch_, outer.parent_path().c_str(), IN_OPEN) < 0)
            std::abort();
        outerName_ = outer.filename().string();
    }
    // Whether anything else was opened there since the last call.
    bool OpenedOutside() const {
        bool outside = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(watch_, buffer, sizeof buffer);
            if (length <= 0)
                return outside;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = event->len ? event->name : "";
                const bool folder = (event->mask & IN_ISDIR) != 0;
                const bool expected = event->wd == outerWatch_
                                          ? folder && name == kPackageFolder
                                          : (folder && name == outerName_) || name == kSettings;
                if (!expected) {
                    std::fprintf(stderr, "opened outside the package folder: \"%s\"\n",
                                 name.c_str());
                    outside = true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    static constexpr const char* kSettings = "registry.reg";
    int watch_ = -1;
    int outerWatch_ = -1;
    std::string outerName_;
};

void CheckFile(IKeVelmFile* file, const Surroundings& surroundings) {
    CComBSTR name;
    CComBSTR filename;
    file->get_Name(&name);
    file->get_Filename(&filename);
    file->CheckDigest();
    for (const wchar_t* method : {L"Crc32", L"Sha1", L"Sha256", L"Md5", L""})
        file->CheckDigestByMethod(CComBSTR(method));
    KE_FUZZ_CHECK(!surroundings.OpenedOutside());
}

void Walk(IKeVelmList* list, const Surroundings& surroundings, int depth) {
    LONG count = 0;
    if (FAILED(list->get_Count(&count)))
        return;
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IKeVelm> entry;
        if (FAILED(list->get_Item(i, &entry)) || !entry)
            continue;
        CComBSTR name;
        CComBSTR type;
        entry->get_Name(&name);
        if (SUCCEEDED(entry->get_TypeStr(&type))) {
            CComPtr<IKeVelmList> found;
            list->FindByType(type, &found);
        }
        CComPtr<IKeVelmFileList> files;
        LONG fileCount = 0;
        if (SUCCEEDED(entry->get_FileList(&files)) && files &&
            SUCCEEDED(files->get_Count(&fileCount))) {
            for (LONG j = 1; j <= fileCount; ++j) {
                CComPtr<IKeVelmFile> file;
                if (SUCCEEDED(files->get_Item(j, &file)) && file)
                    CheckFile(file, surroundings);
            }
        }
        CComPtr<IKeVelmList> nested;
        if (depth < kMaxDepth && SUCCEEDED(entry->get_VelmList(&nested)) && nested)
            Walk(nested, surroundings, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ke::fuzz::FrameworkSetting& setting = ke::fuzz::FrameworkSetting::Get("");
    static const std::filesystem::path outer = setting.folder() / "outer";
    static const Surroundings& surroundings = *new Surroundings(outer);
    static IKeVelmAccess2* const access = [] {
        CComPtr<IKeVelmAccess2> created;
        if (FAILED(ke::atl::CreateObject<CVelmAccess, IKeVelmAccess2>(created)) ||
            FAILED(created.TryAs<ISetSubsystemAccess>()->SetSubsystemAccess(setting.broker())))
            std::abort();
        return ke::fuzz::FrameworkSetting::Keep(created);
    }();

    // A new name for every input, so that nothing read before stands in for it.
    static unsigned long counter = 0;
    const std::filesystem::path markup =
        outer / kPackageFolder / ("input" + std::to_string(++counter) + ".velm");
    ke::fuzz::WriteFile(markup, data, size);
    surroundings.OpenedOutside();

    CComPtr<IKeVelmList> list;
    const CComBSTR folder(ke::fuzz::FrameworkSetting::SystemPath(outer / kPackageFolder).c_str());
    if (SUCCEEDED(access->GetVelmList2(folder, nullptr, &list)) && list) {
        Walk(list, surroundings, 0);
        CComPtr<IKeVelmList> found;
        list->FindByType(CComBSTR(L"Delivery"), &found);
    }
    std::error_code ignored;
    std::filesystem::remove(markup, ignored);
    KE_FUZZ_CHECK(!surroundings.OpenedOutside());
    return 0;
}
