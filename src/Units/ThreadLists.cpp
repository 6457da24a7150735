/*
 * Implements both locked lists: each operation takes the list's critical section through a
 * TLockGuard, which releases it on return or on an exception. The string list keeps its list and
 * its lock on the heap. The object list embeds both, and its LockList and UnlockList must be
 * called in pairs, because the section stays held between the two calls.
 */
#include "Units/ThreadLists.h"

TThreadStringList::TThreadStringList() : FStringList(std::make_unique<TStringList>()), FLock(std::make_unique<TCriticalSection>()) {}

TThreadStringList::~TThreadStringList()
{
    TLockGuard guard(*FLock);
    FStringList.reset();
}

void TThreadStringList::Add(const QString& s)
{
    TLockGuard guard(*FLock);
    FStringList->Add(s);
}

void TThreadStringList::Clear()
{
    TLockGuard guard(*FLock);
    FStringList->Clear();
}

QString TThreadStringList::Item(int index)
{
    TLockGuard guard(*FLock);
    QString copy = FStringList->Get(index);
    copy.detach(); // the caller's own copy, shared with nothing the list keeps
    return copy;
}

void TThreadStringList::SetItem(int index, const QString& s)
{
    TLockGuard guard(*FLock);
    FStringList->Put(index, s);
}

QString TThreadStringList::Text()
{
    TLockGuard guard(*FLock);
    return FStringList->Text();
}

void TThreadStringList::SetText(const QString& text)
{
    TLockGuard guard(*FLock);
    FStringList->SetText(text);
}

int TThreadStringList::Count()
{
    TLockGuard guard(*FLock);
    return FStringList->Count();
}

TThreadObjectList::~TThreadObjectList()
{
    TLockGuard guard(FLock);
    FList.Clear();
}

void TThreadObjectList::Add(TObject* item)
{
    TLockGuard guard(FLock);
    // The list is searched only when duplicates are not accepted. With dupIgnore, a repeated item
    // is dropped silently.
    if (FDuplicates == dupAccept || FList.IndexOf(item) < 0)
        FList.Add(item);
    else if (FDuplicates == dupError)
        throw EListError(QStringLiteral("Duplicates not allowed"));
}

void TThreadObjectList::Remove(TObject* item)
{
    TLockGuard guard(FLock);
    FList.Remove(item);
}

void TThreadObjectList::Clear()
{
    TLockGuard guard(FLock);
    FList.Clear();
}

TObjectList& TThreadObjectList::LockList()
{
    // The lock is entered and deliberately not released here; every caller must call UnlockList
    // afterwards, or every other thread blocks.
    FLock.Enter();
    return FList;
}

void TThreadObjectList::UnlockList() { FLock.Leave(); }
