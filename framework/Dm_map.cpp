/*
 * Keeps the borrowed root and releases the image; derived maps fill it.
 */
#include "framework/Dm_map.h"

cDataMap::cDataMap(cElement* root) : root_(root) {}

cDataMap::~cDataMap() { cDataMap::clear(); }

void cDataMap::clear() {
    image_.reset();
    imageSize_ = 0;
}
