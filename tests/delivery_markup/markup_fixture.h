// The delivery markup tests: the server loaded as a client loads it, a framework with the test
// broker, a KeVelmAccess created through DllGetClassObject and given that broker, and a scratch
// tree of markup files and delivered files written by each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/codepage.h"
#include "tests/framework/server_fixture.h"
#include "typelib/delivery_markup.h"

namespace ke::test {

// The 3-byte file "abc" and its digests.
inline constexpr const char* kAbcCrc32 = "352441C2";
inline constexpr const char* kAbcSha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
inline constexpr const char* kAbcSha256 =
    "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";

inline constexpr const char* kDmlRoot = "<dml:Velm xmlns:dml=\"urn:test:delivery-markup\">";

// A delivery entry's content: Description with name and type, then the FileList body.
inline std::string Entry(const std::string& name, const std::string& type,
                         const std::string& fileList) {
    return "<Description><ReleaseName>" + name + "</ReleaseName><VelmType>" + type +
           "</VelmType></Description><FileList>" + fileList + "</FileList>";
}
// A File element with the given Digest elements (method, text).
inline std::string File(const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& digests = {}) {
    std::string xml = "<File><Name>" + name + "</Name><Digests>";
    for (const auto& [method, text] : digests)
        xml += "<Digest method=\"" + method + "\">" + text + "</Digest>";
    return xml + "</Digests></File>";
}
inline std::string Nested(const std::string& content) {
    return "<Velm>" + content + "</Velm>";
}
inline std::string MarkupDocument(const std::string& content) {
    return std::string(kDmlRoot) + content + "</dml:Velm>";
}

inline std::string Text(BSTR s) {
    return s ? win32::WideToUtf8(s) : std::string("<null>");
}

class MarkupTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        framework = FrameworkWithBroker();
        access = NewAccess(broker);
    }
    void TearDown() override {
        access.Release();
        framework.Release();
        ServerTest::TearDown();
    }

    // A KeVelmAccess from its class factory, given the broker unless it is null.
    static CComPtr<IKeVelmAccess2> NewAccess(ISubsystemAccess* withBroker) {
        CComPtr<IKeVelmAccess2> created;
        EXPECT_EQ(Server().CreateInstance(CLSID_KeVelmAccess, IID_IKeVelmAccess2,
                                          reinterpret_cast<void**>(&created)),
                  S_OK);
        if (created && withBroker) {
            EXPECT_EQ(created.TryAs<ISetSubsystemAccess>()->SetSubsystemAccess(withBroker), S_OK);
        }
        return created;
    }

    // Writes a file below the scratch folder (folders made as needed); returns its native path.
    std::string Put(const std::string& relative, const std::string& content) const {
        const std::filesystem::path path = folder.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    // The Windows-shaped path of a scratch entry, as the system names it.
    std::string Windows(const std::string& relative) const {
        return ke::host::WindowsShape((folder.path() / relative).string());
    }
    CComBSTR WindowsBstr(const std::string& relative) const {
        return CComBSTR(win32::Utf8ToWide(Windows(relative)));
    }

    // The search result of a folder below the scratch folder; fails the test on a failure.
    CComPtr<IKeVelmList> Search(const std::string& relative, const wchar_t* filter = nullptr) {
        CComPtr<IKeVelmList> list;
        const HRESULT hr = access->GetVelmList2(WindowsBstr(relative), CComBSTR(filter), &list);
        EXPECT_EQ(hr, S_OK) << TakeErrorDescription();
        return list;
    }

    static LONG CountOf(IKeVelmList* list) {
        LONG count = -1;
        EXPECT_EQ(list->get_Count(&count), S_OK);
        return count;
    }
    static LONG CountOf(IKeVelmFileList* list) {
        LONG count = -1;
        EXPECT_EQ(list->get_Count(&count), S_OK);
        return count;
    }
    static CComPtr<IKeVelm> At(IKeVelmList* list, LONG index) {
        CComPtr<IKeVelm> entry;
        EXPECT_EQ(list->get_Item(index, &entry), S_OK);
        return entry;
    }
    static CComPtr<IKeVelmFile> At(IKeVelmFileList* list, LONG index) {
        CComPtr<IKeVelmFile> file;
        EXPECT_EQ(list->get_Item(index, &file), S_OK);
        return file;
    }
    static CComPtr<IKeVelmList> NestedOf(IKeVelm* entry) {
        CComPtr<IKeVelmList> list;
        EXPECT_EQ(entry->get_VelmList(&list), S_OK);
        return list;
    }
    static CComPtr<IKeVelmFileList> FilesOf(IKeVelm* entry) {
        CComPtr<IKeVelmFileList> list;
        EXPECT_EQ(entry->get_FileList(&list), S_OK);
        return list;
    }
    static std::string NameOf(IKeVelm* entry) {
        CComBSTR name;
        const HRESULT hr = entry->get_Name(&name);
        return FAILED(hr) ? "<failed>" : Text(name);
    }
    // The release names of a list's entries, in order.
    static std::vector<std::string> NamesOf(IKeVelmList* list) {
        std::vector<std::string> names;
        for (LONG i = 1; i <= CountOf(list); ++i)
            names.push_back(NameOf(At(list, i)));
        return names;
    }
    static std::string FilenameOf(IKeVelmFile* file) {
        CComBSTR name;
        EXPECT_EQ(file->get_Filename(&name), S_OK);
        return Text(name);
    }
    // The first listed file of a markup file holding one root entry.
    CComPtr<IKeVelmFile> OnlyFile(const std::string& folderName) {
        CComPtr<IKeVelmList> list = Search(folderName);
        EXPECT_EQ(CountOf(list), 1);
        return At(FilesOf(At(list, 1)), 1);
    }

    CComPtr<IKeFramework> framework;
    CComPtr<IKeVelmAccess2> access;
};

}  // namespace ke::test
