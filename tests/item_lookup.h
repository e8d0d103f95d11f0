#pragma once

#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QString>

#include <algorithm>

// Lookups by objectName in the visual tree, which also holds what Repeaters
// and Loaders create. Shared by the window's tests and its benchmark.
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

inline void findAllItems(QQuickItem *root, const QString &name, QList<QQuickItem *> &out)
{
    if (!root)
        return;
    if (root->objectName() == name)
        out.append(root);
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        findAllItems(child, name, out);
}

// Every item of that name, top to bottom (then left to right) as the window
// shows them: a list view makes its rows' items in whatever order its model
// and the frames let it, which is not the order shown.
inline QList<QQuickItem *> itemsAsShown(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> out;
    findAllItems(root, name, out);
    std::stable_sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) {
        const QPointF at = a->mapToScene(QPointF()), bt = b->mapToScene(QPointF());
        return at.y() < bt.y() || (at.y() == bt.y() && at.x() < bt.x());
    });
    return out;
}
