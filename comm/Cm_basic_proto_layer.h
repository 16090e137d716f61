#pragma once

#include "framework/Bs_object.h"

// Root of every layer of the communication stack.
class cBasicProtoLayer : public cObject {
public:
    cBasicProtoLayer() = default;
    ~cBasicProtoLayer() override = default;
};
