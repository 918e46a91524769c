// The steps of the layer's start that read or apply settings: the initialization record and its option
// record, the default template folder and the registry switches read at each start.
#pragma once
#include "messaging/InitRecord.h"

// The ADF template folder beside the host executable ("<folder>\comm\") when none is configured and that
// folder holds the templates.
void SetDefaultTemplatePath();
// The record's fields for the configuration block and the class revision table: the object set against
// "VOLCommSetup" (the record's field may be rewritten), the registry keys and hive, the class revision list
// and the option record's setters.
void ApplyInitRecordSettings(TzOnlineInitInfo& record, const InitInfoFields& fields);
// The registry switch of thread optimization: off only when its value exists and reads 0.
bool ReadThreadOptimizationSwitch();
// While a debugger is attached and the connection watch-dog is not switched on, says so in the trace.
void ReportWatchDogDisabled();
// "DisplayCompressedStringValue": 0 clears, 1 sets the compressed string display; others change nothing.
void ApplyCompressedStringDisplay();
// The registry key line of the record dump ("Using Registry Key:" or "No Registry Key:").
void DumpRegistryKeyInUse();
