/*
 * Keeps one shared, non-owning context pointer that reads null once its object dies.
 */
#include "AppContext.h"

namespace {
QPointer<AppContext> s_current;
}

AppContext::~AppContext()
{
    if (s_current == this)
        s_current = nullptr;
}

AppContext *AppContext::current()
{
    return s_current;
}

void AppContext::setCurrent(AppContext *context)
{
    s_current = context;
}
