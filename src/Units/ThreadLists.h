// Lists guarded by a lock: a string list and an object list that several threads may use.
#pragma once

#include "Platform/Rtl/Locks.h"
#include "Platform/Rtl/Strings.h"

#include <memory>

// A string list whose every operation takes the lock for its own duration; Lock and UnLock
// let a caller hold it across several. Reading an item answers a copy.
class TThreadStringList : public TObject {
public:
    TThreadStringList();
    ~TThreadStringList() override;

    void Add(const QString& s);
    void Clear();
    QString Item(int index);
    void SetItem(int index, const QString& s);
    QString Text();
    void SetText(const QString& text);
    int Count();
    void Lock() { FLock->Enter(); }
    void UnLock() { FLock->Leave(); }

private:
    std::unique_ptr<TStringList> FStringList;
    std::unique_ptr<TCriticalSection> FLock;
};

// An object list (owning or not) behind a lock. Adding an object already in the list is
// ignored (dupIgnore, the default), accepted (dupAccept) or raises EListError (dupError).
class TThreadObjectList : public TObject {
public:
    explicit TThreadObjectList(bool ownsObjects = false) : FList(ownsObjects) {}
    ~TThreadObjectList() override;

    void Add(TObject* item);
    void Remove(TObject* item);
    void Clear();
    // Hands out the list with the lock held until UnlockList.
    TObjectList& LockList();
    void UnlockList();
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates duplicates) { FDuplicates = duplicates; }

private:
    TObjectList FList;
    TCriticalSection FLock;
    TDuplicates FDuplicates = dupIgnore;
};
