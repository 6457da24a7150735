// The root of the run-time library's class tree.
#pragma once

#include <QString>

class TClassInfo;

// Root object class: every object that a container, a handle slot or an owner frees through
// a base pointer derives from it, so deleting through TObject* runs the right destructor.
// ClassType() is the class's run-time description (name, ancestor, published properties,
// virtual constructor); classes that are streamed or created by name override it (see
// TypeInfo.h), all others answer TObject's.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    virtual const TClassInfo* ClassType() const;
    QString ClassName() const;
    bool InheritsFrom(const TClassInfo* classInfo) const;
};
