// CRootVelm: the entry of a markup file's root element (no coclass of its own; only the search
// creates it). It is loaded from the file's path and resolves every file of the whole tree of
// entries against the path's folder.
#pragma once

#include "feature_omrikdeliverymarkuplanguage/velm.h"

namespace ke::markup {

class CRootVelm : public CVelm {
public:
    // 0x840E0705 without an element; otherwise the entry is loaded with the path's folder
    // (the path up to and including its last "\", "/" read as "\").
    HRESULT LoadConfiguration(std::wstring path, IKeConfiguration* node) noexcept override;
};

}  // namespace ke::markup

using ke::markup::CRootVelm;
