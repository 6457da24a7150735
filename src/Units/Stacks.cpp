/*
 * Each stack keeps its top at the end of a list, so Push appends and Pop takes the last element;
 * an empty stack is not an error for Peek or Pop.
 */
#include "Units/Stacks.h"

int32_t TIntStack::Peek() const { return FList.isEmpty() ? 0 : FList.last(); }

int32_t TIntStack::Pop() { return FList.isEmpty() ? 0 : FList.takeLast(); }

void TIntStack::Push(int32_t value) { FList.append(value); }

QString TStringStack::Peek() const { return FList.isEmpty() ? QString() : FList.last(); }

QString TStringStack::Pop() { return FList.isEmpty() ? QString() : FList.takeLast(); }

QString TStringStack::Push(const QString& value)
{
    FList.append(value);
    return value;
}
