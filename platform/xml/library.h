// One-time set-up of libxml2 for the whole process.
#pragma once

namespace ke::xml::detail {

// Initialises libxml2 once (before any thread uses it) and makes sure that none of its messages
// reaches stderr on the calling thread: libxml2 keeps its error handlers per thread, so every entry
// point that may raise an error calls this first. Cheap after the first call on a thread.
void EnsureLibrary();

}  // namespace ke::xml::detail
