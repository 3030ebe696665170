/*
 * Checks how another document's children are merged into an open configuration, from a file or
 * from a stream. Each test starts from b.xml, merges through the access object, then looks at the
 * result both through views and in the files on disk. A file merge changes the name that later
 * saves use and marks the target against further changes, while a stream merge does neither.
 * Refused merges must leave the target as it was.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/configuration/config_fixture.h"

namespace ke::test {
namespace {

using ::testing::HasSubstr;

class MergeTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // The root is CONFIG here but Config or config in the sources, so the merges that succeed
        // also show that root names match without regard to case.
        targetPath = Write("b.xml", "<CONFIG a=\"1\"><T>t</T></CONFIG>");
        target = OpenPath(targetPath);
    }
    HRESULT MergeFile(IKeConfiguration* into, const std::wstring& path) {
        CComPtr<IKeConfiguration> result;
        const HRESULT hr = access->MergeFile(into, CComBSTR(path), &result.p);
        // The out pointer must be set exactly when the call succeeds. The merged view itself is
        // dropped on return, so tests that need it call the access object directly.
        EXPECT_EQ(SUCCEEDED(hr), static_cast<bool>(result));
        return hr;
    }
    std::wstring targetPath;
    CComPtr<IKeConfiguration> target;
};

TEST_F(MergeTest, MergeFileAppendsChildrenRenamesAndMarks) {
    const std::wstring source =
        Write("s.xml", "<Config b=\"2\"><!--c--><S>s</S><p:P xmlns:p=\"urn:p\">x</p:P></Config>");
    CComPtr<IKeConfiguration> sub;
    ASSERT_EQ(target->GetNode(CComBSTR(L"T"), &sub.p), S_OK);  // made before the merge
    CComPtr<IKeConfiguration> result;
    ASSERT_EQ(access->MergeFile(target, CComBSTR(source), &result.p), S_OK);
    // The result is the target object itself, not a new configuration.
    EXPECT_TRUE(result.IsEqualObject(target));

    EXPECT_EQ(Text(target, L"S"), "s");
    // The merged text can be read through the target, but the target now refuses changes. Only a
    // view made earlier, such as sub, can still trigger a save.
    EXPECT_EQ(Modify(target)->SetString(CComBSTR(L"S"), CComBSTR(L"v")), KE_E_CONFIG_MERGED);
    // Configurations made before the merge are not marked; they save under the new name.
    ASSERT_EQ(Modify(sub)->SetString(CComBSTR(L"."), CComBSTR(L"changed")), S_OK);
    // The new name is the source's name with "_modified.xml" added: s.xml gives
    // s.xml_modified.xml. It holds the whole document: the old attribute and child, then the
    // source's comment and elements. The source's b="2" is not taken over.
    const std::string saved = ReadFile(NativeOf("s.xml_modified.xml"));
    EXPECT_THAT(saved, HasSubstr("<CONFIG a=\"1\"><T>changed</T><!--c--><S>s</S>"
                                 "<p:P xmlns:p=\"urn:p\">x</p:P></CONFIG>"));
    // The original file keeps its old text, because the save went to the new name.
    EXPECT_THAT(ReadFile(NativeOf("b.xml")), HasSubstr("<T>t</T>"));
    ASSERT_TRUE(xml::test::HaveXmllint());
    EXPECT_EQ(xml::test::Xmllint(NativeOf("s.xml_modified.xml")), 0);

    // Views made after the merge copy the mark.
    CComPtr<IKeConfiguration> later;
    ASSERT_EQ(target->GetNode(CComBSTR(L"T"), &later.p), S_OK);
    EXPECT_EQ(Modify(later)->SetString(CComBSTR(L"."), CComBSTR(L"x")), KE_E_CONFIG_MERGED);
}

TEST_F(MergeTest, ARefusedMergeChangesNeitherNameNorMark) {
    const std::wstring other = Write("o.xml", "<Other><S>s</S></Other>");
    const Reported r = Report([&] { return MergeFile(target, other); });
    EXPECT_EQ(r.hr, KE_E_CONFIG_ROOT_MISMATCH);
    EXPECT_THAT(r.description, HasSubstr("Other"));
    EXPECT_THAT(r.description, HasSubstr("CONFIG"));
    // A malformed file and a missing one give the same code, so the code alone does not tell them
    // apart.
    EXPECT_EQ(MergeFile(target, Write("bad.xml", "<Config>")), KE_E_CONFIG_PARSE_FAILED);
    EXPECT_EQ(MergeFile(target, PathOf("missing.xml")), KE_E_CONFIG_PARSE_FAILED);

    // A mark left by one of the three refusals would make this call fail, and a changed name would
    // send the save away from b.xml.
    ASSERT_EQ(Modify(target)->SetString(CComBSTR(L"T"), CComBSTR(L"kept")), S_OK);
    EXPECT_THAT(ReadFile(NativeOf("b.xml")), HasSubstr("<T>kept</T>"));
    EXPECT_FALSE(std::filesystem::exists(NativeOf("o.xml_modified.xml")));
}

TEST_F(MergeTest, ASubViewMergesIntoTheDocumentElement) {
    CComPtr<IKeConfiguration> sub;
    ASSERT_EQ(target->GetNode(CComBSTR(L"T"), &sub.p), S_OK);
    const std::wstring source = Write("s.xml", "<config><S>1</S></config>");
    ASSERT_EQ(MergeFile(sub, source), S_OK);
    ASSERT_EQ(MergeFile(sub, source), S_OK);  // twice: the children come twice
    CComPtr<IKeConfigurationNodes> nodes;
    ASSERT_EQ(target->GetNodes(CComBSTR(L"/CONFIG/S"), &nodes.p), S_OK);
    LONG count = 0;
    nodes->get_Count(&count);
    EXPECT_EQ(count, 2);
    // S went under CONFIG and not under the T that sub views, so a path relative to sub does not
    // find it.
    EXPECT_EQ(Text(sub, L"S"), "<failed 0x840E0702>");
}

TEST_F(MergeTest, MergeStreamKeepsTheFileNameAndAllowsChanges) {
    MemoryStream stream("<Config><S>s</S></Config>", L"part");
    CComPtr<IKeConfiguration> result;
    ASSERT_EQ(access->MergeStream(target, &stream, &result.p), S_OK);
    // Unlike after a file merge, the target can still be changed, and the save goes to b.xml with
    // the merged S in it.
    ASSERT_EQ(Modify(target)->SetString(CComBSTR(L"T"), CComBSTR(L"saved")), S_OK);
    EXPECT_THAT(ReadFile(NativeOf("b.xml")), HasSubstr("<T>saved</T><S>s</S>"));

    MemoryStream bad("<Config>", L"broken part");
    CComPtr<IKeConfiguration> none;
    const Reported r = Report([&] { return access->MergeStream(target, &bad, &none.p); });
    EXPECT_EQ(r.hr, KE_E_CONFIG_PARSE_FAILED);
    // The name in the message comes from the stream's Stat, as there is no path to report.
    EXPECT_THAT(r.description, HasSubstr("broken part"));
}

TEST_F(MergeTest, MergesRefuseMissingOrForeignTargets) {
    CComPtr<IKeConfiguration> result;  // stays null on every refusal
    EXPECT_EQ(access->MergeFile(nullptr, CComBSTR(targetPath), &result.p),
              KE_E_CONFIG_INVALID_ARGUMENT);
    EXPECT_EQ(access->MergeFile(target, CComBSTR(L""), &result.p), KE_E_CONFIG_INVALID_ARGUMENT);
    EXPECT_EQ(access->MergeStream(target, nullptr, &result.p), KE_E_CONFIG_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace ke::test
