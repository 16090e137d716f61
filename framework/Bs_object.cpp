/*
 * Gives destruction an empty base cleanup(), called by qualified name because derived parts are
 * already gone.
 */
#include "framework/Bs_object.h"

cObject::~cObject() { cObject::cleanup(); }

void cObject::cleanup() {}
