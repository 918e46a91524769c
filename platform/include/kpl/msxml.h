// Umbrella header of the XML subset: the document object model over COM and the registration of its classes.
#pragma once
#include "kpl/com.h"
#include "kpl/xml/classes.h"
#include "kpl/xml/dom.h"
