-- Reference data every installation has.

INSERT INTO talvo.config_talvo (estoque_automatico, integracao_totvs) VALUES (0, 1);

INSERT INTO talvo_mat.unidade_medida (codigo_unidade_medida, descricao, casas_decimais) VALUES
    ('KG', 'Quilograma', 3),
    ('UN', 'Unidade', 0),
    ('CX', 'Caixa', 0),
    ('PC', 'Peça', 0),
    ('TON', 'Tonelada', 3);

INSERT INTO talvo_mat.tipo_movimentacao (codigo_tipo_movimentacao, descricao, operacao) VALUES
    (1,  'Entrada por produção (desossa)', 'E'),
    (2,  'Entrada por transferência entre almoxarifados', 'E'),
    (3,  'Compra de matéria-prima', 'E'),
    (4,  'Devolução de cliente', 'E'),
    (5,  'Ajuste de inventário (entrada)', 'E'),
    (10, 'Saída por venda (faturamento)', 'S'),
    (11, 'Saída por transferência entre almoxarifados', 'S'),
    (12, 'Consumo na produção', 'S'),
    (13, 'Perda / quebra técnica', 'S'),
    (14, 'Ajuste de inventário (saída)', 'S');

-- Whoever loads the database administers it: every right, every company.
INSERT INTO talvo.usuario (usuario, nome, todas_empresas)
VALUES (upper(session_user), 'Administrador da base (carga)', 1);

-- TALVO_USER's password, as the loader hashed it (the password itself never reaches the database).
INSERT INTO talvo.role_senha (role_name, salt, hash) VALUES ('talvo_user', :'role_salt', :'role_hash');
