/*
 * Makes one blocking HTTP exchange per call, on a session of its own, and turns a standard
 * exception on the way into status 0, so that callers look at the status instead of catching.
 */
#include "phonesim/link/pairing_client.h"

#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <Poco/Timespan.h>

#include <sstream>

namespace kesto::phonesim {

PairingAnswer PostPairing(const std::string& endpointHost, uint16_t endpointPort, const std::string& h,
                          const std::string& p, bool usePost, const std::string& path) {
    PairingAnswer answer;
    try {
        Poco::Net::HTTPClientSession session(endpointHost, endpointPort);
        session.setTimeout(Poco::Timespan(5, 0));
        Poco::Net::HTMLForm form;
        if (!h.empty()) form.set("h", h);
        if (!p.empty()) form.set("p", p);
        Poco::Net::HTTPRequest request(
            usePost ? Poco::Net::HTTPRequest::HTTP_POST : Poco::Net::HTTPRequest::HTTP_GET, path,
            Poco::Net::HTTPMessage::HTTP_1_1);
        if (usePost) {
            form.setEncoding(Poco::Net::HTMLForm::ENCODING_URL);
            // Must come before sendRequest, which writes the headers out: it sets the content type
            // and the body's length. The fields themselves go out through form.write.
            form.prepareSubmit(request);
            std::ostream& body = session.sendRequest(request);
            form.write(body);
        } else {
            // For a GET this appends the encoded fields to the URI, so no body follows: h "a" and
            // p "80" turn the path /x into /x?h=a&p=80.
            form.prepareSubmit(request);
            session.sendRequest(request);
        }
        Poco::Net::HTTPResponse response;
        std::istream& in = session.receiveResponse(response);
        std::ostringstream body;
        Poco::StreamCopier::copyStream(in, body);
        answer.status = response.getStatus();
        answer.body = body.str();
    } catch (const std::exception&) {
        answer.status = 0;
    }
    return answer;
}

}  // namespace kesto::phonesim
