-- Version 4: Brazil's import rules as data, and parcels that will not travel.
-- BUL00025 holds each rule's value from the day it takes effect (desde, yyyyMMdd): the row of a
-- key with the latest desde on or before a parcel's date applies to it. The office changes
-- them when the law does; the first values are those in force since 1 August 2024.
-- BUL00026 holds the annulled parcels: their number and label stay, they never travel.

CREATE TABLE IF NOT EXISTS BUL00025 (
  clave varchar(60) NOT NULL,
  desde varchar(8) NOT NULL,
  valor varchar(1000),
  PRIMARY KEY (clave, desde)
);

CREATE TABLE IF NOT EXISTS BUL00026 (
  id integer NOT NULL PRIMARY KEY,
  motivo varchar(255),
  cuando varchar(14)
);

INSERT INTO BUL00025 (clave, desde, valor) VALUES ('valor-maximo-usd', '20240801', '3000');

INSERT INTO BUL00025 (clave, desde, valor) VALUES ('peso-maximo-kg', '20240801', '30');

INSERT INTO BUL00025 (clave, desde, valor) VALUES ('ncm-prohibidos', '20240801', '24, 854340, 9301, 9302, 9303, 9304, 9305, 9306');

INSERT INTO BUL00025 (clave, desde, valor) VALUES ('descripciones-vagas', '20240801', 'regalo, presente, gift, ropa, roupa, roupas, varios, diversos, mercadoria, mercadería, merchandise, muestras, amostra, samples, otros, outros');

INSERT INTO BUL00025 (clave, desde, valor) VALUES ('impuesto-tramos', '20240801', '50:20;3000:60-20');

INSERT INTO BUL00025 (clave, desde, valor) VALUES ('icms-porcentaje', '20240801', '17');

INSERT INTO BUL00025 (clave, desde, valor) VALUES ('remessa-conforme', '20240801', '1');
