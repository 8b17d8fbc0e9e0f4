# lxml on the extraction bench's page, for comparison with our page text:
# python3 lxml_baseline.py <page.html> prints the time of each run in ms as a
# JSON array. A run parses the page and takes the text of its main element
# after dropping scripts, styles and the page furniture by tag, about the
# work of our extraction's parse and walk.
import json
import sys
import time

import lxml.html

with open(sys.argv[1], 'rb') as f:
    data = f.read()

FURNITURE = ('script', 'style', 'noscript', 'iframe', 'nav', 'header', 'footer', 'aside', 'form', 'button')


def run():
    root = lxml.html.document_fromstring(data)
    for element in list(root.iter(*FURNITURE)):
        element.drop_tree()
    main = root.find('.//main')
    return (main if main is not None else root).text_content()


run()
times = []
for _ in range(10):
    start = time.perf_counter()
    run()
    times.append((time.perf_counter() - start) * 1000)
print(json.dumps(times))
