// What every storage and stream of one tree (a root storage and everything opened below it)
// shares: the lock that guards the open-children lists and the states of its objects, whether
// anything in the tree has changed the medium, the root's name, the log of the factory that
// opened it, and the archive file its reads are held to, if any.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "platform/atl/com_ptr.h"
#include "storage/archive_pin.h"
#include "typelib/diagnostic_log.h"

namespace ke::storage {

struct StorageTree {
    explicit StorageTree(std::string root) : rootName(std::move(root)) {}

    std::recursive_mutex lock;
    // Set by every change of the medium made through the tree (a stream saved, an element
    // created, destroyed or renamed): the zip form keeps placeholder entries only in an
    // archive that the tree has written to, so reading never changes a file.
    std::atomic<bool> written{false};
    // The canonical path of the archive or folder (narrow); fixed for the tree's life.
    const std::string rootName;
    // Where failures that reach no caller (a write-back at a stream's release) are logged; null
    // without a log. Set once when the root is opened, before the tree is shared.
    CComPtr<IKeDiagnosticLogWrite> log;
    // A zip tree over a verified archive: the file every read session must find (archive_pin.h).
    // Set under the lock, before anything is read through the tree; never changed afterwards.
    std::optional<ArchivePin> pin;

    const ArchivePin* Pin() const noexcept { return pin ? &*pin : nullptr; }
};

}  // namespace ke::storage
