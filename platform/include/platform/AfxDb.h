// The database classes: connection, recordset, field exchange, exceptions.
#pragma once

#include "platform/DBException.h"
#include "platform/Database.h"
#include "platform/FieldExchange.h"
#include "platform/MapPtrToPtr.h"
#include "platform/ODBCFieldInfo.h"
#include "platform/RFX.h"
#include "platform/Recordset.h"
