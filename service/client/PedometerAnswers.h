#pragma once
// The pedometer road's JSON answers as the client reads them: the bind query (one Base64
// text of a JSON object) and the upload. A member of the wrong kind ends the reading with
// an exception, which the caller's LoggedCall turns into a failed request.
#include <string>

#include "ServiceRecords.h"

namespace zolvi {

bool ReadBindQueryAnswer(const std::string& answer, GixBindQueryInfo& result, int& code);
// Also "url" and "hmsurl"; the code is the answer's, whatever it is.
bool ReadUploadAnswer(const std::string& answer, char* pageUrl, char* hmsUrl, char* message, int& code);

}  // namespace zolvi
