// The root of the run-time library's class tree.
#pragma once

// Root object class: every object that a container, a handle slot or an owner frees through
// a base pointer derives from it, so deleting through TObject* runs the right destructor.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};
