#pragma once

// What differs between the systems Quillet runs on, behind one small
// interface: one source file per system implements it.
namespace platform {

// How many descriptors (files and sockets) the process may hold open, after
// raising its soft limit to the hard one; 0 where the system sets no such
// per-process limit on sockets (Windows).
int openFileLimit();

} // namespace platform
