#pragma once

// Debian builds AngelScript and its add-ons with every symbol inside the namespace AngelScript, so
// every user of the library must see the headers with AS_USE_NAMESPACE defined. Include the library
// through this header only.
#ifndef AS_USE_NAMESPACE
#define AS_USE_NAMESPACE
#endif
#include <angelscript.h>

namespace halvo {
using AngelScript::asDWORD;
using AngelScript::asIScriptContext;
using AngelScript::asIScriptEngine;
using AngelScript::asIScriptFunction;
using AngelScript::asIScriptModule;
using AngelScript::asITypeInfo;
using AngelScript::asUINT;
}  // namespace halvo
