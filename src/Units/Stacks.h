// Integer and string stacks (the markup renderer keeps nested formatting state on them).
// Not thread-safe.
#pragma once

#include <QString>
#include <QStringList>
#include <QList>
#include <cstdint>

// Pop and Peek of an empty stack answer 0.
class TIntStack {
public:
    virtual ~TIntStack() = default;
    virtual int32_t Peek() const;
    virtual int32_t Pop();
    virtual void Push(int32_t value);
    int Count() const { return int(FList.size()); }
    bool AtLeast(int n) const { return Count() >= n; }
    void Clear() { FList.clear(); }

private:
    QList<int32_t> FList;
};

// Pop and Peek of an empty stack answer the empty text; Push answers the pushed text.
class TStringStack {
public:
    virtual ~TStringStack() = default;
    virtual QString Peek() const;
    virtual QString Pop();
    virtual QString Push(const QString& value);
    int Count() const { return int(FList.size()); }
    bool AtLeast(int n) const { return Count() >= n; }
    void Clear() { FList.clear(); }

private:
    QStringList FList;
};
