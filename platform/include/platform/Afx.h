// The platform's general classes in one include.
#pragma once

#include "platform/Types.h"
#include "platform/Trace.h"
#include "platform/Assert.h"
#include "platform/Object.h"
#include "platform/Exception.h"
#include "platform/GlobalMemory.h"
#include "platform/String.h"
#include "platform/Array.h"
#include "platform/List.h"
#include "platform/StringArray.h"
#include "platform/DateTime.h"
#include "platform/LongBinary.h"
#include "platform/DBVariant.h"
#include "platform/ODBCFieldInfo.h"
