// What a start of the attribute library makes (the controller objects' registration, the verification pass
// over the class templates: the class registry, the template table and the pass's findings), kept from one
// start to the next of one process. Every path splice starts and stops the layer, and this work was a good
// part of a splice's own cost; it depends only on what is compared at the next start: the template folder and
// its listing (a watch of the folder tells that nothing in it changed), the class revision table, the object
// list, the identity's kept model text and the verbose flags. A start that finds any of them changed, or that
// cannot tell, does the whole work as before.
#pragma once

// Registers the controller's objects and verifies every class template with the default checker, as the
// library's first start does, or puts back what the last start made when nothing it depends on changed: the
// same rows, the same findings written, the registration hook enabled.
void oa_RegisterAndVerifyAtStart();
// The library's last stop, before the class registry is cleared: takes the rows that start made aside for the
// next start while they are still in the tables (rows added since are let go at the stop as before).
void oa_PutStartAside();
// Forgets what was kept (its blocks let go as a stop lets them go): what the registration adds to the layer's
// lasting tables (attribute properties, fragmented write services) was reset.
void oa_ForgetKeptStart();
// Whether the last stop set a start aside for the next one.
bool oa_IsStartSetAside();
