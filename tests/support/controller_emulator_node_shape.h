#pragma once

#include "controller_emulator_memory.h"

class cElement;

// Fills the value fields of a layout (element size, sign, array shape) from
// a leaf of a parameter tree. The tree's leaves are cVariable<T> and
// cArray<T[N], E> / cArray<T[R][C], E> instances that carry their type only
// as template arguments, so the shape is read from the dynamic type's name.
// False for a container or a type that is not one of those; the layout then
// keeps unsigned bytes.
bool fillValueShape(const cElement& leaf, sNodeLayout& layout);
