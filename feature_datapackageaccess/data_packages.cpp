#include "feature_datapackageaccess/data_packages.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/atl/com_bstr.h"

namespace ke::datapackage {

bool LessByTypeDesignator(IKeDataPackage* a, IKeDataPackage* b) {
    CComBSTR first;
    CComBSTR second;
    a->get_TypeDesignator(&first.m_str);
    b->get_TypeDesignator(&second.m_str);
    return VarBstrCmp(first, second, LOCALE_USER_DEFAULT, 0) == VARCMP_LT;
}

void CKeDataPackages::SortByTypeDesignator() {
    // Each TypeDesignator is read once, not at every comparison, and compared as
    // LessByTypeDesignator compares it. Unstable on purpose: equal TypeDesignators from
    // different search-path entries keep no order that a client could rely on.
    std::vector<std::pair<CComBSTR, CComPtr<IKeDataPackage>>> keyed;
    keyed.reserve(m_coll.size());
    for (CComPtr<IKeDataPackage>& package : m_coll) {
        CComBSTR name;
        package->get_TypeDesignator(&name.m_str);
        keyed.emplace_back(std::move(name), std::move(package));
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return VarBstrCmp(a.first, b.first, LOCALE_USER_DEFAULT, 0) == VARCMP_LT;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        m_coll[i] = std::move(keyed[i].second);
}

}  // namespace ke::datapackage
