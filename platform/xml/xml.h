// The XML engine: parsed documents, node handles, XPath selection and saving.
#pragma once

#include "platform/xml/document.h"
#include "platform/xml/errors.h"
#include "platform/xml/node.h"
#include "platform/xml/text.h"
