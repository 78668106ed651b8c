#pragma once
// Bilingual text: filled in by the core-data work.
