// Dispatch tables made from the slot lists: where a list has slots that scripts cannot reach,
// the names and DISPIDs are still those of the slots as they stand.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "typelib/typelib.h"

namespace {

// Keeps the table's order and its repeated entries, so a property with a getter and a setter
// appears twice in the result.
template <class I>
std::vector<std::pair<std::string, DISPID>> Members() {
    std::vector<std::pair<std::string, DISPID>> out;
    for (const auto& member : ke::atl::DispatchTable<I>::members)
        out.emplace_back(member.name, member.dispid);
    return out;
}

using Expected = std::vector<std::pair<std::string, DISPID>>;

// Unlisted slots still use up a number. The first own slot of these interfaces is 7 and gets
// DISPID 1, so a DISPID is the slot minus 6: ProductCode in slot 12 gets 6, and UseProductCode in
// slot 18 gets 12.
TEST(SlotTables, ReservedSlotsTakeTheirDispids) {
    EXPECT_EQ(Members<IProductInformation>(),
              (Expected{{"TypeDesignator", 1}, {"ProductCode", 6}}));
    EXPECT_EQ(Members<IProductDetectionControl>(), (Expected{{"StartDetection", 1},
                                                             {"ResetDetection", 3},
                                                             {"UseTypeDesignator", 10},
                                                             {"UseProductCode", 12}}));
    EXPECT_EQ(Members<IProductInformationFeature>(), (Expected{{"ProductDetection", 6}}));
}

// Here the numbers run on without gaps although slots lie between the members. LevelMask appears
// twice with DISPID 1, once each for reading and writing.
TEST(SlotTables, HiddenSlotsAreLeftOutAndNotCounted) {
    EXPECT_EQ(Members<IKeDiagnosticLog3>(), (Expected{{"LevelMask", 1},
                                                      {"LevelMask", 1},
                                                      {"ForwardWriterCall5", 2},
                                                      {"ForwardWriterCall6", 3}}));
}

// The table holds only the interface's own member, but its number continues after the base's
// single one.
TEST(SlotTables, ADerivedInterfaceCountsOnFromItsBase) {
    EXPECT_EQ(Members<IKeVelmAccess2>(), (Expected{{"GetVelmList2", 2}}));
    static_assert(std::is_same_v<ke::InterfaceBase<IKeVelmAccess2>::type, IKeVelmAccess>);
    EXPECT_TRUE(ke::InterfaceChainContains<IKeVelmAccess2>(IID_IKeVelmAccess));
}

}  // namespace
