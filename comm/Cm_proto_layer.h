#pragma once

#include "comm/Cm_basic_proto_layer.h"

// A layer with a layer below it. With owns set the lower layer is deleted
// with this one, so a whole stack is deleted from the top.
template <class Lower>
class cProtoLayer : public cBasicProtoLayer {
public:
    cProtoLayer() = default;
    ~cProtoLayer() override { cProtoLayer::cleanup(); }

    void cleanup() override {
        if (owns && lower_) {
            delete lower_;
            lower_ = nullptr;
        }
    }
    virtual void setLower(Lower* lower) { lower_ = lower; }
    virtual Lower* getLower() { return lower_; }
    virtual const Lower* getLower() const { return lower_; }

private:
    Lower* lower_ = nullptr;
};
