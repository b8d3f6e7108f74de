/*
 * Keeps an ordered list of guarded pointers that adopt extends and destroy or the destructor
 * shrinks. Objects deleted elsewhere leave null entries, which readers skip until the next adopt
 * prunes them.
 */
#include "module/ModuleApplication.h"

#include <algorithm>

namespace module {

ModuleApplication::ModuleApplication(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("Application"));
}

ModuleApplication::~ModuleApplication()
{
    // Later objects (screens) may use earlier ones (the shared dialogs, the data module).
    while (!m_owned.empty()) {
        // Off the list before its destructor runs, so a nested destroy meets a consistent list.
        QPointer<QObject> object = m_owned.back();
        m_owned.pop_back();
        delete object.data();
    }
}

void ModuleApplication::adopt(QObject* object)
{
    std::erase_if(m_owned, [](const QPointer<QObject>& p) { return p.isNull(); });
    if (object != nullptr && !owns(object))
        m_owned.emplace_back(object);
}

bool ModuleApplication::owns(const QObject* object) const
{
    // Without the null test, a null argument would match the entry of an object already gone.
    return object != nullptr
        && std::any_of(m_owned.begin(), m_owned.end(), [object](const QPointer<QObject>& p) { return p == object; });
}

std::vector<QObject*> ModuleApplication::ownedObjects() const
{
    std::vector<QObject*> objects;
    for (const QPointer<QObject>& p : m_owned)
        if (!p.isNull())
            objects.push_back(p.data());
    return objects;
}

void ModuleApplication::destroy(QObject* object)
{
    const auto it = std::find_if(m_owned.begin(), m_owned.end(), [object](const QPointer<QObject>& p) { return p == object; });
    if (it == m_owned.end() || it->isNull())
        return;
    QObject* target = it->data();
    // Erased before the delete: a destructor that changes the list would invalidate the iterator.
    m_owned.erase(it);
    delete target;
}

} // namespace module
