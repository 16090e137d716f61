#pragma once

#include <string>
#include <string_view>

class cElement;
class cTreeMap;
class cTreeMapChunk;

// Helpers for tests and emulators that look into a parameter tree by path and
// by address. None of them locks: use them on private trees or under the lock.

// The present node at a dotted path below the root ("config.engine.cylCount"),
// or null when some node on the way is absent or missing.
cElement* findPresentNode(cElement& root, std::string_view path);

// A node's address in the built map as "a.b.c" (0 for missing levels; the
// root is "0.0.0"), or "" when the node has no chunk.
std::string addressText(const cTreeMap& map, const cElement* node);

// Bytes from the image's start to the node's slice, or -1 without a chunk.
long imagePosition(const cTreeMap& map, const cElement* node);

// The chunk at a three-byte address (0.0.0 is the root chunk), or null when
// no present node has it.
cTreeMapChunk* chunkAtAddress(cTreeMap& map, unsigned a, unsigned b, unsigned c);

// Present nodes below the root (the root not counted).
struct PresentCount {
    unsigned containers = 0;
    unsigned leaves = 0;
    unsigned nodes() const { return containers + leaves; }
};
PresentCount countPresent(cElement& root);
