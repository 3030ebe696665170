// The smallest host: it loads the installed server, creates the root object through
// DllGetClassObject, hands it the broker, reads a value from a configuration document, and
// writes and lists a zip storage. A failed call ends the run with the error description that
// the failing object left for this thread.
//
//   ke_example [work folder]
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/com/runtime.h"
#include "typelib/error_codes.h"
#include "typelib/framework.h"
#include "typelib/ids.h"
#include "typelib/subsystem_access.h"
#include "typelib/version.h"

namespace fs = std::filesystem;

namespace {

// One counted reference, released at the end of its scope.
template <class T>
class Ref {
public:
    // Starts empty and is filled through out() or outVoid() by a call that returns a counted
    // reference, which the destructor then gives back.
    Ref() = default;
    // Two copies would each call Release for the one reference held.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (p_)
            p_->Release();
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    // Hands out the address without releasing what is held, so use it on an empty Ref only;
    // otherwise the earlier reference is overwritten and leaks.
    T** out() { return &p_; }
    void** outVoid() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

// BSTRs the host makes or receives are the host's to free.
struct FreeBstr {
    void operator()(OLECHAR* text) const { SysFreeString(text); }
};
using Bstr = std::unique_ptr<OLECHAR, FreeBstr>;

// The length comes from the string's size, so embedded null characters are carried over. The
// result is null if the allocation fails.
Bstr MakeBstr(const std::wstring& text) {
    return Bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

// OLECHAR is a 32-bit code point here.
std::string Utf8(const OLECHAR* text) {
    std::string out;
    for (; text && *text; ++text) {
        const auto c = static_cast<std::uint32_t>(*text);
        // The number of continuation bytes that follow the first byte.
        const int extra = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
        // The mask sets the leading length bits and the shift adds the top bits of the code point.
        // U+20AC has extra = 2, so the first byte is 0xE0 | 0x2 = 0xE2, and the loop adds 0x82 and
        // 0xAC.
        out += static_cast<char>(extra ? ((0xFF << (7 - extra)) & 0xFF) | c >> (6 * extra) : c);
        for (int i = extra - 1; i >= 0; --i)
            out += static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F));
    }
    return out;
}

// Turns a failed HRESULT into an exception that names the call. It must run on the thread that
// made the call, before another COM call replaces that thread's error object.
void Check(HRESULT hr, const char* call) {
    if (SUCCEEDED(hr))
        return;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    std::string text = std::string(call) + " failed with " + code;
    Ref<IErrorInfo> info;
    BSTR description = nullptr;
    // Compared with S_OK because GetErrorInfo reports "no error object" as S_FALSE, which
    // SUCCEEDED would accept. The call also clears the thread's error object, so a later failure
    // cannot pick up this text.
    if (GetErrorInfo(0, info.out()) == S_OK && info.get() &&
        SUCCEEDED(info->GetDescription(&description))) {
        // Takes ownership first, so the BSTR is freed even if building the text throws.
        const Bstr owned(description);
        text += ": " + Utf8(description);
    }
    throw std::runtime_error(text);
}

// The host's broker. The server asks it for the framework's feature (IKeFramework); it holds
// the framework without a reference and outlives every object of the server.
class Broker final : public ISubsystemAccess {
public:
    // Null until main sets it; QueryFeature answers E_NOINTERFACE until then.
    IUnknown* framework = nullptr;

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = iid == IID_IUnknown || iid == IID_ISubsystemAccess ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // The broker is a local variable of main, so it keeps no count and Release must not delete it.
    STDMETHOD_(ULONG, AddRef)() override { return 1; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(QueryFeature)(REFIID featureId, void** feature) override {
        if (!feature)
            return E_POINTER;
        *feature = nullptr;
        if (featureId != IID_IKeFramework || !framework)
            return E_NOINTERFACE;
        // QueryInterface adds the reference that the caller of QueryFeature has to release.
        return framework->QueryInterface(featureId, feature);
    }
};

void ReadConfiguration(IKeFramework* framework, const fs::path& file) {
    std::ofstream(file) << "<Product><Name>Example product</Name></Product>\n";
    Ref<IKeConfigurationAccess> access;
    Check(framework->get_KeConfigurationAccess(access.out()), "get_KeConfigurationAccess");
    Ref<IKeConfiguration> configuration;
    Check(access->GetConfiguration(MakeBstr(file.wstring()).get(), configuration.out()),
          "GetConfiguration");
    BSTR name = nullptr;
    Check(configuration->GetString(MakeBstr(L"Name").get(), &name), "GetString");
    std::printf("Name = %s\n", Utf8(Bstr(name).get()).c_str());
    // A failure the host expects is told by its name.
    BSTR missing = nullptr;
    if (configuration->GetString(MakeBstr(L"Vendor").get(), &missing) == KE_E_CONFIG_NOT_FOUND)
        std::printf("Vendor: not set\n");
    SysFreeString(missing);
}

void WriteAndListZip(IKeFramework* framework, const fs::path& file) {
    Ref<IKeFramework3> framework3;
    Check(framework->QueryInterface(framework3.out()), "QueryInterface(IKeFramework3)");
    Ref<IKeZipStorage> zip;
    Check(framework3->get_KeZipStorage(zip.out()), "get_KeZipStorage");
    const Bstr path = MakeBstr(file.wstring());
    {
        // The inner scope releases the stream and then the storage, in reverse order of
        // declaration, before the same path is opened again for reading.
        Ref<IStorage> root;
        Check(zip->Create(path.get(), STGM_CREATE | STGM_READWRITE, root.out()), "Create");
        Ref<IStream> stream;
        Check(root->CreateStream(L"hello.txt", STGM_CREATE | STGM_READWRITE, 0, 0, stream.out()),
              "CreateStream");
        // Six bytes: five letters and the line feed, without the terminating null.
        Check(stream->Write("Hello\n", 6, nullptr), "Write");
    }
    Ref<IStorage> root;
    Check(zip->Open(path.get(), STGM_READ, root.out()), "Open");
    Ref<IEnumSTATSTG> elements;
    Check(root->EnumElements(0, nullptr, 0, elements.out()), "EnumElements");
    STATSTG element{};
    // Next returns S_FALSE, not a failure code, when no element is left, so the loop tests for
    // S_OK exactly.
    while (elements->Next(1, &element, nullptr) == S_OK) {
        std::printf("zip entry %s (%llu bytes)\n", Utf8(element.pwcsName).c_str(),
                    static_cast<unsigned long long>(element.cbSize.QuadPart));
        // Each element's name is allocated for the caller, so it is freed on every pass before the
        // next one overwrites the pointer.
        CoTaskMemFree(element.pwcsName);
    }
}

}  // namespace

int main(int argc, char** argv) try {
    const fs::path work =
        argc > 1 ? fs::path(argv[1])
                 : fs::temp_directory_path() / ("ke_example-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::printf("ke_framework %s\n", KE_FRAMEWORK_VERSION_STRING);

    // Unloaded last, after every object of the server is gone.
    const std::unique_ptr<void, int (*)(void*)> server(
        dlopen(KE_FRAMEWORK_SERVER, RTLD_NOW | RTLD_LOCAL), &dlclose);
    if (!server)
        throw std::runtime_error(dlerror());
    const auto getClassObject =
        reinterpret_cast<PFN_DllGetClassObject>(dlsym(server.get(), "DllGetClassObject"));
    if (!getClassObject)
        throw std::runtime_error("the server has no DllGetClassObject");

    Broker broker;
    Ref<IClassFactory> factory;
    Check(getClassObject(CLSID_KeFramework, IID_IClassFactory, factory.outVoid()),
          "DllGetClassObject");
    Ref<IKeFramework> framework;
    Check(factory->CreateInstance(nullptr, IID_IKeFramework, framework.outVoid()),
          "CreateInstance");
    broker.framework = framework.get();
    Ref<ISetSubsystemAccess> setAccess;
    Check(framework->QueryInterface(setAccess.out()), "QueryInterface(ISetSubsystemAccess)");
    Check(setAccess->SetSubsystemAccess(&broker), "SetSubsystemAccess");

    ReadConfiguration(framework.get(), work / "product.xml");
    WriteAndListZip(framework.get(), work / "example.zip");
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "ke_example: %s\n", e.what());
    return 1;
}
