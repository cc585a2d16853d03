// Visits every element node of a bound WiX document, in document order, through the
// node lists only: nothing in the walk adds attributes or elements.
#pragma once

#include "XMLIntf.h"

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

namespace wixprobe {

// Path is "/Wix/Product/Directory[2]": local names, with the position among
// same-named siblings where there is more than one.
using ElementVisitor = std::function<void(const QString &path, const IXMLNodePtr &element)>;

inline void walkElements(const IXMLNodePtr &root, const ElementVisitor &visit)
{
    struct Pending
    {
        QString path;
        IXMLNodePtr node;
    };
    std::vector<Pending> stack{{QStringLiteral("/") + root->LocalName(), root}};
    while (!stack.empty()) {
        Pending current = std::move(stack.back());
        stack.pop_back();
        visit(current.path, current.node);

        const IXMLNodeListPtr children = current.node->ChildNodes();
        const int count = children->Count();
        std::vector<IXMLNodePtr> elements;
        QHash<QString, int> total;
        for (int i = 0; i < count; ++i) {
            IXMLNodePtr child = children->Nodes(i);
            if (child->NodeType() != ntElement)
                continue;
            ++total[child->LocalName()];
            elements.push_back(std::move(child));
        }
        QHash<QString, int> seen;
        std::vector<Pending> next;
        for (IXMLNodePtr &child : elements) {
            const QString name = child->LocalName();
            const int position = ++seen[name];
            QString path = current.path + u'/' + name;
            if (total[name] > 1)
                path += QStringLiteral("[%1]").arg(position);
            next.push_back({std::move(path), std::move(child)});
        }
        for (auto it = next.rbegin(); it != next.rend(); ++it)
            stack.push_back(std::move(*it));
    }
}

} // namespace wixprobe
