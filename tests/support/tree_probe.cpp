/*
 * Walks a parameter tree by name and a built map by address, for callers that want to check one
 * against the other. A leaf is recognised by getChildren returning the node itself as its only
 * entry, and both the path search and the count rest on that rule.
 */
#include "tree_probe.h"

#include <vector>

#include "framework/Dm_tree_map.h"
#include "framework/Ds_element.h"

namespace {

bool isLeaf(cElement* node, const cElementList& children) {
    return children.size() == 1 && children.front() == node;
}

void count(cElement* node, PresentCount& n) {
    cElementList children;
    node->getChildren(children);
    // A leaf lists itself, so going on would recurse without end.
    if (isLeaf(node, children)) return;
    for (cElement* c : children) {
        cElementList below;
        c->getChildren(below);
        if (isLeaf(c, below)) {
            ++n.leaves;
        } else {
            ++n.containers;
            count(c, n);
        }
    }
}

}  // namespace

// Takes one name per round; an empty path gives the root itself.
cElement* findPresentNode(cElement& root, std::string_view path) {
    cElement* node = &root;
    while (!path.empty()) {
        const std::size_t dot = path.find('.');
        const std::string_view name = path.substr(0, dot);
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
        cElementList children;
        node->getChildren(children);
        // Without this a leaf would match its own name again, and "a.b.b" would find the leaf
        // "a.b".
        if (isLeaf(node, children)) return nullptr;
        cElement* next = nullptr;
        for (cElement* c : children) {
            if (c->getName() == name) {
                next = c;
                break;
            }
        }
        if (!next) return nullptr;
        node = next;
    }
    return node;
}

std::string addressText(const cTreeMap& map, const cElement* node) {
    const cTreeMapChunk* chunk = map.findChunk(node);
    if (!chunk) return std::string();
    std::vector<unsigned> path;
    chunk->getIndexPath(path);
    // Pads a short path with zeros: {2, 1} becomes "2.1.0".
    path.resize(3, 0);
    return std::to_string(path[0]) + "." + std::to_string(path[1]) + "." + std::to_string(path[2]);
}

long imagePosition(const cTreeMap& map, const cElement* node) {
    const cTreeMapChunk* chunk = map.findChunk(node);
    if (!chunk) return -1;
    return static_cast<long>(chunk->getData() - map.getImage());
}

cTreeMapChunk* chunkAtAddress(cTreeMap& map, unsigned a, unsigned b, unsigned c) {
    cTreeMapChunk* chunk = map.findChunk(map.getRoot());
    const unsigned levels[3] = {a, b, c};
    bool ended = false;
    // Indexes count from 1 and 0 ends the address: 2.1.0 takes children[1], then children[0], and
    // stays there, while 2.0.1 gives null.
    for (unsigned index : levels) {
        if (!chunk) return nullptr;
        if (index == 0) {
            ended = true;
            continue;
        }
        if (ended) return nullptr;  // a level after a missing one
        const auto& children = chunk->getChildChunks();
        if (index > children.size()) return nullptr;
        chunk = children[index - 1];
    }
    return chunk;
}

PresentCount countPresent(cElement& root) {
    PresentCount n;
    count(&root, n);
    return n;
}
