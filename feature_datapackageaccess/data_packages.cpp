#include "feature_datapackageaccess/data_packages.h"

#include <algorithm>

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
    // Unstable on purpose: equal TypeDesignators from different search-path entries keep no
    // order that a client could rely on.
    std::sort(m_coll.begin(), m_coll.end(),
              [](const CComPtr<IKeDataPackage>& a, const CComPtr<IKeDataPackage>& b) {
                  return LessByTypeDesignator(a, b);
              });
}

}  // namespace ke::datapackage
