// Placeholder: a plain, independent reading of drawings for tests to hold the converter to.
#pragma once
