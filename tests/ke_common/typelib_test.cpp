// Slot order of the type library's interfaces: a client compiled against the real interfaces
// calls by vtable slot, so every method must sit in the slot the interface defines.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "typelib/typelib.h"

namespace {

// The vtable slot that a pointer to a virtual member function names (Itanium C++ ABI: the
// pointer holds 1 + the byte offset of the slot).
template <class PMF>
std::ptrdiff_t SlotOf(PMF pmf) {
    // Has the layout of a pointer to member function: two words, of which only the first is used.
    // The second is the adjustment of the object pointer and has no bearing on the slot.
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } raw;
    // Stops the build on an ABI whose member pointers have another size, where the copy below
    // would read too much or too little.
    static_assert(sizeof(raw) == sizeof(pmf));
    // Copying the bytes is the permitted way to see the representation; the language has no cast
    // from a member function pointer to an integer.
    std::memcpy(&raw, &pmf, sizeof raw);
    // The low bit marks a virtual function, as on x86-64, while the address of an ordinary
    // function is even there. Where an ABI variant keeps this mark in the other word, the decoding
    // does not apply. The check does not stop the test, so a slot is still returned after a
    // failure.
    EXPECT_EQ(raw.ptr & 1u, 1u) << "not a virtual function";
    // Takes the mark off and turns bytes into slots. With 8-byte pointers, a value of 57 gives (57
    // - 1) / 8 = 7.
    return static_cast<std::ptrdiff_t>((raw.ptr - 1) / sizeof(void*));
}

// IUnknown fills slots 0 to 2 and IDispatch slots 3 to 6, so the first own method of a dual
// interface is in slot 7, and that of an interface directly on IUnknown is in slot 3. A derived
// interface continues after its base: IKeFramework3 adds slot 11 and IKeFramework4 slot 12.
TEST(TypeLibrary, SlotsAreInTheDefinedOrder) {
    struct Case {
        // Serves only as the label in the failure message. It is a hand-written copy of the method
        // named beside it, so the two have to be changed together.
        const char* method;
        std::ptrdiff_t slot;
        std::ptrdiff_t expected;
    };
    // The rows are samples, and the distance between two of them fixes how many slots lie in
    // between: 7 and 12 in IProductInformation leave room for four. A method inserted or removed
    // there moves the later row. Where a newer version replaces a member, the replacement keeps
    // the old slot: IKeFramework8 has get_KeDiagnosticLog3 in slot 8, where IKeFramework has
    // get_KeDiagnosticLog.
    const Case cases[] = {
        {"ISubsystemAccess::QueryFeature", SlotOf(&ISubsystemAccess::QueryFeature), 3},
        {"ISetSubsystemAccess::SetSubsystemAccess",
         SlotOf(&ISetSubsystemAccess::SetSubsystemAccess), 3},
        {"IKeFramework::get_KeConfigurationAccess",
         SlotOf(&IKeFramework::get_KeConfigurationAccess), 7},
        {"IKeFramework::get_KeDiagnosticLog", SlotOf(&IKeFramework::get_KeDiagnosticLog), 8},
        {"IKeFramework2::get_OxletConfiguration", SlotOf(&IKeFramework2::get_OxletConfiguration),
         10},
        {"IKeFramework3::get_KeZipStorage", SlotOf(&IKeFramework3::get_KeZipStorage), 11},
        {"IKeFramework4::get_KeFileSystemStorage", SlotOf(&IKeFramework4::get_KeFileSystemStorage),
         12},
        {"IKeFramework5::get_KeConfigurationAccess2",
         SlotOf(&IKeFramework5::get_KeConfigurationAccess2), 7},
        {"IKeFramework5::get_KeDataPackageControl",
         SlotOf(&IKeFramework5::get_KeDataPackageControl), 13},
        {"IKeFramework6::get_KeDiagnostics", SlotOf(&IKeFramework6::get_KeDiagnostics), 14},
        {"IKeFramework7::get_KeFilePackageAccess", SlotOf(&IKeFramework7::get_KeFilePackageAccess),
         15},
        {"IKeFramework8::get_KeDiagnosticLog3", SlotOf(&IKeFramework8::get_KeDiagnosticLog3), 8},
        {"IKeFramework8::get_KeDataPackageControl2",
         SlotOf(&IKeFramework8::get_KeDataPackageControl2), 13},
        {"IKeDataPackageAccess::get_CurrentDataPackage",
         SlotOf(&IKeDataPackageAccess::get_CurrentDataPackage), 7},
        {"IKeDataPackageControl::put_SearchPath", SlotOf(&IKeDataPackageControl::put_SearchPath),
         7},
        {"IKeDataPackageControl::SetVariantConfiguration",
         SlotOf(&IKeDataPackageControl::SetVariantConfiguration), 12},
        {"IKeDataPackageControl::GetListOfDataPackages",
         SlotOf(&IKeDataPackageControl::GetListOfDataPackages), 14},
        {"IKeDataPackageControl2::GetListOfDataPackages",
         SlotOf(&IKeDataPackageControl2::GetListOfDataPackages), 14},
        {"IKeDataPackageControl2::CompareVersions",
         SlotOf(&IKeDataPackageControl2::CompareVersions), 15},
        {"IKeDataPackages::get_Item", SlotOf(&IKeDataPackages::get_Item), 7},
        {"IKeDataPackages::get__NewEnum", SlotOf(&IKeDataPackages::get__NewEnum), 9},
        {"IKeVelmAccess::GetVelmList", SlotOf(&IKeVelmAccess::GetVelmList), 7},
        {"IKeVelmAccess2::GetVelmList2", SlotOf(&IKeVelmAccess2::GetVelmList2), 8},
        {"IKeVelm::get_FileList", SlotOf(&IKeVelm::get_FileList), 11},
        {"IKeVelmList::get_Count", SlotOf(&IKeVelmList::get_Count), 7},
        {"IKeVelmList::FindByType", SlotOf(&IKeVelmList::FindByType), 9},
        {"IKeVelmList::get__NewEnum", SlotOf(&IKeVelmList::get__NewEnum), 10},
        {"IKeVelmFile::CheckDigestByMethod", SlotOf(&IKeVelmFile::CheckDigestByMethod), 11},
        {"IKeVelmFileList::get__NewEnum", SlotOf(&IKeVelmFileList::get__NewEnum), 9},
        {"IKeDiagnosticLog::Close", SlotOf(&IKeDiagnosticLog::Close), 8},
        {"IKeDiagnosticLog2::WriteText", SlotOf(&IKeDiagnosticLog2::WriteText), 7},
        {"IKeDiagnosticLog2::WriteBytesValue", SlotOf(&IKeDiagnosticLog2::WriteBytesValue), 11},
        {"IKeDiagnosticLog2::put_Level", SlotOf(&IKeDiagnosticLog2::put_Level), 13},
        {"IKeDiagnosticLog2::ForwardWriterCall6", SlotOf(&IKeDiagnosticLog2::ForwardWriterCall6),
         15},
        {"IKeDiagnosticLog3::LogValue", SlotOf(&IKeDiagnosticLog3::LogValue), 8},
        {"IKeDiagnosticLog3::LogScope", SlotOf(&IKeDiagnosticLog3::LogScope), 9},
        {"IKeDiagnosticLog3::put_LevelMask", SlotOf(&IKeDiagnosticLog3::put_LevelMask), 13},
        {"IKeDiagnosticLogWrite::WriteDefaultBytes",
         SlotOf(&IKeDiagnosticLogWrite::WriteDefaultBytes), 3},
        {"IKeDiagnosticLogWrite::GetRecord", SlotOf(&IKeDiagnosticLogWrite::GetRecord), 4},
        {"IKeFilePackageAccess::GetFilePackages", SlotOf(&IKeFilePackageAccess::GetFilePackages),
         7},
        {"IFilePackage::get_PackageType", SlotOf(&IFilePackage::get_PackageType), 10},
        {"IFilePackageFile::get_Stream", SlotOf(&IFilePackageFile::get_Stream), 8},
        {"IFilePackageFile::get_IsListed", SlotOf(&IFilePackageFile::get_IsListed), 11},
        {"IFilePackageFiles::get_Configuration", SlotOf(&IFilePackageFiles::get_Configuration), 10},
        {"IProductInformationFeature::get_ProductDetection",
         SlotOf(&IProductInformationFeature::get_ProductDetection), 12},
        {"IProductDetection::get_ProductInformation",
         SlotOf(&IProductDetection::get_ProductInformation), 7},
        {"IProductInformation::get_TypeDesignator",
         SlotOf(&IProductInformation::get_TypeDesignator), 7},
        {"IProductInformation::get_ProductCode", SlotOf(&IProductInformation::get_ProductCode), 12},
        {"IProductDetectionControl::StartDetection",
         SlotOf(&IProductDetectionControl::StartDetection), 7},
        {"IProductDetectionControl::ResetDetection",
         SlotOf(&IProductDetectionControl::ResetDetection), 9},
        {"IProductDetectionControl::UseTypeDesignator",
         SlotOf(&IProductDetectionControl::UseTypeDesignator), 16},
        {"IProductDetectionControl::UseProductCode",
         SlotOf(&IProductDetectionControl::UseProductCode), 18},
        {"IProductDetectionEventSource::Advise", SlotOf(&IProductDetectionEventSource::Advise), 3},
        {"IProductDetectionEventSource::Unadvise", SlotOf(&IProductDetectionEventSource::Unadvise),
         4},
        {"IProductDetectionEvents2::OnProductInformationChanged",
         SlotOf(&IProductDetectionEvents2::OnProductInformationChanged), 4},
        {"IConnectionFeature::get_Connection", SlotOf(&IConnectionFeature::get_Connection), 7},
        {"IGlobalConnectionProvider::get_GlobalConnection",
         SlotOf(&IGlobalConnectionProvider::get_GlobalConnection), 7},
        {"IGlobalConnection::get_Endpoint", SlotOf(&IGlobalConnection::get_Endpoint), 7},
        {"IConnectionEndpoint::get_Descriptor", SlotOf(&IConnectionEndpoint::get_Descriptor), 5},
        {"IConnectionDescriptor::get_Name", SlotOf(&IConnectionDescriptor::get_Name), 5},
    };
    // The loop carries on after a mismatch, so one run names all the displaced methods. A single
    // inserted method usually moves several.
    for (const Case& c : cases)
        EXPECT_EQ(c.slot, c.expected) << c.method;
}

// SAFEARRAY(T)* in the interface description is the address of the array for in and out
// arguments alike: a client passes &array to the setters as it does to the getters.
TEST(TypeLibrary, ArrayArgumentsAreAddressesOfArrays) {
    using Setter = HRESULT (STDMETHODCALLTYPE IKeConfigurationModify::*)(BSTR, BSTR, SAFEARRAY**);
    // Member pointer types are equal only if every parameter matches, so one level of indirection
    // too few stops the build. SetBytes takes one name fewer than the other setters and needs its
    // own type here.
    static_assert(
        std::is_same_v<decltype(&IKeConfigurationModify::SetBytes),
                       HRESULT (STDMETHODCALLTYPE IKeConfigurationModify::*)(BSTR, SAFEARRAY**)>);
    static_assert(std::is_same_v<decltype(&IKeConfigurationModify::SetStringArray), Setter>);
    static_assert(std::is_same_v<decltype(&IKeConfigurationModify::SetLongArray), Setter>);
    static_assert(std::is_same_v<decltype(&IKeConfigurationModify::SetDoubleArray), Setter>);
    static_assert(std::is_same_v<decltype(&IKeConfigurationModify::SetBooleanArray), Setter>);
    using Getter = HRESULT (STDMETHODCALLTYPE IKeConfiguration::*)(BSTR, BSTR, SAFEARRAY**);
    // The getters are held to the same argument form as the setters; GetBytes too has a single
    // BSTR before the array.
    static_assert(
        std::is_same_v<decltype(&IKeConfiguration::GetBytes),
                       HRESULT (STDMETHODCALLTYPE IKeConfiguration::*)(BSTR, SAFEARRAY**)>);
    static_assert(std::is_same_v<decltype(&IKeConfiguration::GetStringArray), Getter>);
    static_assert(std::is_same_v<decltype(&IKeConfiguration::GetBooleanArray), Getter>);
    static_assert(std::is_same_v<decltype(&IKeMemoryMonitor::get_Samples),
                                 HRESULT (STDMETHODCALLTYPE IKeMemoryMonitor::*)(SAFEARRAY**)>);
    // The signatures above say nothing about order, so the slots are checked as well: SetBytes in
    // 11 and SetBooleanArray in 15 leave exactly three between them.
    EXPECT_EQ(SlotOf(&IKeConfigurationModify::SetBytes), 11);
    EXPECT_EQ(SlotOf(&IKeConfigurationModify::SetBooleanArray), 15);
}

// The log's byte arrays are described as a plain array ("SAFEARRAY of bytes"), not as
// SAFEARRAY(T)*: the array itself is passed.
TEST(TypeLibrary, LogByteArraysArePassedThemselves) {
    // One star here against two in the test above. Both are plain pointers at the binary level, so
    // a client built for the other form would still make the call, and the callee would take the
    // address of a pointer for the array itself.
    static_assert(std::is_same_v<decltype(&IKeDiagnosticLog2::WriteBytes),
                                 HRESULT (STDMETHODCALLTYPE IKeDiagnosticLog2::*)(
                                     LONG, BSTR, SAFEARRAY*, BSTR)>);
    // Differs from WriteBytes by the additional LONG ahead of the array, so the array is the
    // fourth argument and not the third.
    static_assert(std::is_same_v<decltype(&IKeDiagnosticLog2::WriteBytesValue),
                                 HRESULT (STDMETHODCALLTYPE IKeDiagnosticLog2::*)(
                                     LONG, BSTR, LONG, SAFEARRAY*, BSTR)>);
    EXPECT_EQ(SlotOf(&IKeDiagnosticLog2::WriteBytes), 10);
    EXPECT_EQ(SlotOf(&IKeDiagnosticLog2::WriteBytesValue), 11);
}

// Scripts find a member by name and then call it by DISPID, so both have to agree with the vtable
// order.
TEST(TypeLibrary, DispatchNamesFollowTheSlots) {
    const auto& framework = ke::atl::DispatchTable<IKeFramework8>::members;
    // Listed in slot order starting at slot 7. KeDataPackageControl2, for example, is at index 6,
    // which is slot 13 and DISPID 7.
    const char* names[] = {"KeConfigurationAccess2", "KeDiagnosticLog3", "KeDataPackageAccess",
                           "OxletConfiguration2",    "KeZipStorage",     "KeFileSystemStorage",
                           "KeDataPackageControl2",  "KeDiagnostics",    "KeFilePackageAccess"};
    // Ends the test on a difference in length, because the loop below uses the table's size to
    // index the list of names.
    ASSERT_EQ(framework.size(), std::size(names));
    for (std::size_t i = 0; i < framework.size(); ++i) {
        EXPECT_STREQ(framework[i].name, names[i]);
        EXPECT_EQ(framework[i].dispid, static_cast<DISPID>(i + 1));
    }
    const auto& log2 = ke::atl::DispatchTable<IKeDiagnosticLog2>::members;
    // Entries 5 and 6 stand for slots 12 and 13. A late-bound caller uses one name for reading and
    // writing and tells them apart by the call's flags, so both accessors need the same DISPID,
    // and the rule of index plus 1 can't hold for this table.
    EXPECT_EQ(log2[5].dispid, log2[6].dispid) << "get_Level and put_Level are one property";
}

}  // namespace
