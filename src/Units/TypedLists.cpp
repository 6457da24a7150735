#include "Units/TypedLists.h"

#include <algorithm>

void ExchangeCollectionItems(TCollection& collection, int index1, int index2)
{
    // A swap in place: moving the two items by their indexes costs a search and a shift of the
    // list each, which made sorting a large collection (a long "#Chords" value) take minutes.
    if (index1 != index2)
        collection.Exchange(index1, index2);
}

void QuickSortCollection(TCollection& collection, int l, int r, const std::function<int(int, int)>& compare)
{
    if (l < 0 || r >= collection.Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(l < 0 ? l : r));
    while (l < r) {
        int i = l, j = r;
        int p = (l + r) / 2; // follows the pivot item as exchanges move it
        while (i <= j) {
            while (compare(i, p) < 0)
                ++i;
            while (compare(j, p) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    ExchangeCollectionItems(collection, i, j);
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        }
        // Recurse into the smaller part, loop over the larger: the depth stays logarithmic.
        if (j - l < r - i) {
            if (l < j)
                QuickSortCollection(collection, l, j, compare);
            l = i;
        } else {
            if (i < r)
                QuickSortCollection(collection, i, r, compare);
            r = j;
        }
    }
}

void TSortableCollection::QuickSort(int l, int r, const TCompare& compare)
{
    if (l >= r)
        return;
    QuickSortCollection(*this, l, r, [&](int i, int j) { return compare(*this, i, j); });
}
