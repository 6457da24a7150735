// The atom table: names mapped to 16-bit numbers from 0xC000 (window classes, clipboard formats).
#pragma once

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Object.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

struct TRegisteredAtom {
    QString Name;        // compared exactly, case-sensitive
    uint32_t Atom = 0;
    bool Flag = false;   // set on every atom this table creates: such names are never removed
};

// Main thread only; takes no lock. Atoms live until the program ends.
class TAtomTable : public TObject {
public:
    // The atom of an existing name, or the next value for a new one. Raises Exception
    // "ATOM table is full" once 0xFFFF has been issued (that last atom is added all the same;
    // later new names are refused and get no atom).
    uint32_t Register(const QString& name, bool system = false);
    void RegisterSystemAtom(const QString& name, uint32_t value);
    int64_t GetValue(const QString& name) const;   // -1 when unknown
    const TRegisteredAtom* Find(const QString& name) const;
    QString GetName(uint32_t atom) const;          // empty when unknown
    static bool IsAtom(uintptr_t value) { return value < 0x10000; }
    bool UnRegister(const QString& name);
    int Count() const { return int(FItems.size()); }

private:
    TRegisteredAtom* FindMutable(const QString& name);
    std::vector<std::unique_ptr<TRegisteredAtom>> FItems;
    QHash<QString, TRegisteredAtom*> FByName; // first entry of each name
    uint32_t FNextAtom = 0xC000;
};

// The program-wide atom table, created on first use.
TAtomTable& AtomTable();
void FinalizeAtomTable();
